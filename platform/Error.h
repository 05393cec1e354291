#pragma once

#include <QString>

namespace platform {

// An error as the system passes it around: its own errors carry only a domain and a code,
// platform errors (network, store) carry the platform's message too.
struct Error {
    QString domain;
    int code = 0;
    QString message;

    bool operator==(const Error&) const = default;
};

} // namespace platform
