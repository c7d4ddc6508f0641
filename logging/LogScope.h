#pragma once

// Brackets a named piece of work with ">>[name]" and "<<[name]" and indents the lines the same
// thread logs in between by one more space.
class CLogScope {
public:
    explicit CLogScope(const wchar_t* name);
    ~CLogScope();

private:
    CLogScope(const CLogScope&);
    CLogScope& operator=(const CLogScope&);

    int level_;
    const wchar_t* name_;  // must outlive the scope
};
