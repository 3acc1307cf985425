#pragma once

#include <exception>
#include <string>

// The failure of a checked file or folder step: a code and the text the user is shown.
// Codes 2 to 5 keep their fixed meanings (see platform::FailureFromError); every other code is the
// system's own error number, shown through the generic text.
class IoFailure : public std::exception {
  public:
    explicit IoFailure(int code);
    IoFailure(int code, std::string message);

    int Code() const noexcept { return code_; }
    const std::string& Message() const noexcept { return message_; }  // UTF-8
    const char* what() const noexcept override { return message_.c_str(); }

    // "ファイルが見つかりません" for 2, ..., "I/O エラー (N)" for any other code.
    static std::string MessageFor(int code);

  private:
    int code_;
    std::string message_;
};
