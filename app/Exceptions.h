#pragma once

#include <stdexcept>
#include <string>

// Raised when code breaks an object's state or argument rules; nothing catches them.
class InvalidStateException : public std::logic_error {
public:
    explicit InvalidStateException(const std::string& reason)
        : std::logic_error(reason)
    {
    }
};

class InvalidArgumentException : public std::logic_error {
public:
    explicit InvalidArgumentException(const std::string& reason)
        : std::logic_error(reason)
    {
    }
};
