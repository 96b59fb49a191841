#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vantorel {

// The one error type of the program: a message text that the top-level handler shows as is.
class Error : public std::exception {
public:
    explicit Error(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

} // namespace vantorel
