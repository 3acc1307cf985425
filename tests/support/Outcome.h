#pragma once

// What a checked call ended with, and the texts the user is shown: plain C++, for the tests of
// every system.

#include <string>

#include "platform/IoFailure.h"

namespace testsupport {

// The texts the user is shown, written out here so that a wrong table in the code shows up.
inline std::string ExpectedMessage(int code) {
    switch (code) {
        case 2:
            return "ファイルが見つかりません";
        case 3:
            return "不正なファイル名です";
        case 4:
            return "オープンしたファイルが多すぎます";
        case 5:
            return "ファイルへのアクセスが拒否されました";
        default:
            return "I/O エラー (" + std::to_string(code) + ")";
    }
}

// What a call ended with: normally, or with an IoFailure (its code and text).
struct Outcome {
    bool failed = false;
    int code = 0;
    std::string message;
};

template <typename Call>
Outcome Attempt(Call call) {
    Outcome outcome;
    try {
        call();
    } catch (const IoFailure& failure) {
        outcome.failed = true;
        outcome.code = failure.Code();
        outcome.message = failure.Message();
    }
    return outcome;
}

}  // namespace testsupport
