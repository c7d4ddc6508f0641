#include "SentCommand.h"

#include <algorithm>

#include "Paths.h"

namespace testenv {

namespace {

const wchar_t kUnifiedExtension[] = L".txt";
const wchar_t kInstallerExtension[] = L".msi.log";
const wchar_t kOption[] = L" /l*v \"";
const wchar_t kStem[] = L"\\TaviSetupLog.";

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "<yyyymmdd>.<hhmmss>" or "<yyyymmdd>.<hhmmss>.<n>".
bool IsRunPart(const std::wstring& part) {
    if (part.size() < 15 || part[8] != L'.')
        return false;
    for (size_t i = 0; i < part.size(); ++i) {
        bool dot = i == 8 || (i == 15 && part.size() > 16);
        if (dot ? part[i] != L'.' : (part[i] < L'0' || part[i] > L'9'))
            return false;
    }
    return part.size() == 15 || part.size() > 16;
}

} // namespace

std::wstring InstallerLogOf(const std::wstring& unifiedLog) {
    std::wstring stem = unifiedLog;
    if (EndsWith(stem, kUnifiedExtension))
        stem.erase(stem.size() - std::wstring(kUnifiedExtension).size());
    return stem + kInstallerExtension;
}

std::wstring WithInstallerLog(const std::wstring& built, const std::wstring& installerLog) {
    return built + kOption + installerLog + L"\"";
}

std::wstring BuiltPartOf(const std::wstring& sent) {
    const std::wstring prefix = kOption + LocalAppData() + kStem;
    const std::wstring end = std::wstring(kInstallerExtension) + L"\"";
    size_t at = sent.rfind(prefix);
    if (at == std::wstring::npos || !EndsWith(sent, end))
        return std::wstring();
    size_t partStart = at + prefix.size();
    if (sent.size() < partStart + end.size())
        return std::wstring();
    if (!IsRunPart(sent.substr(partStart, sent.size() - end.size() - partStart)))
        return std::wstring();
    return sent.substr(0, at);
}

size_t CountSent(const std::vector<std::wstring>& texts, const std::wstring& built) {
    return static_cast<size_t>(
        std::count_if(texts.begin(), texts.end(), [&](const std::wstring& text) { return BuiltPartOf(text) == built; }));
}

} // namespace testenv
