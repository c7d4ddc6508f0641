#pragma once

#include "RandomRegistry.h"

// Plants random trees that belong to nobody the cleanup's rules name: under both configuration
// keys (bushy, very deep, reaching the dump's path limit, wide) and under every pass key (other
// products' registrations, components, features and Add/Remove Programs entries, names close to
// the product's). The cleanup tool must leave every one of them whole.
void PlantForeignTrees(RandomRegistry& registry);
