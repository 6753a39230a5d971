#pragma once
// A Session made current for one test, with the fixed names entered.
#include "api/Session.h"

namespace velpra::test {

class TestSession {
public:
    TestSession() {
        SetCurrentSession(&session_);
        session_.nameTable.Build();
    }
    ~TestSession() {
        if (CurrentSession() == &session_) {
            SetCurrentSession(nullptr);
        }
    }
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    Session& Get() { return session_; }
    Session* operator->() { return &session_; }

private:
    Session session_;
};

}  // namespace velpra::test
