/*
 * Turns a failure's code into the text shown to the user: the code-only constructor looks the text
 * up, and the other takes the caller's text as it is.
 */
#include "platform/IoFailure.h"

#include <utility>

IoFailure::IoFailure(int code) : IoFailure(code, MessageFor(code)) {}

IoFailure::IoFailure(int code, std::string message) : code_(code), message_(std::move(message)) {}

std::string IoFailure::MessageFor(int code) {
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
