#pragma once

#include <QString>

namespace standin
{

// An account of the service.
struct Account {
    QString email;
    QString password;
    int userId = 0;
    QString fullName;
    QString feideUsername; // empty: the account cannot sign in on the Feide page
};

} // namespace standin
