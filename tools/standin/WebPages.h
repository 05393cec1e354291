#pragma once

#include <QString>

namespace standin
{

// The service's small web pages. Every value written into them is escaped.
class WebPages
{
public:
    enum class KeyStatus { NotSignedIn, ValidKey, UnknownKey };

    // The help page tells whether the reader sent a valid access key, never the key itself.
    static QString help(
        const QString& appVersion, KeyStatus keyStatus, const QString& fullName, const QString& websiteUrl);
    static QString registerUser(const QString& websiteUrl);
    static QString resetPassword(const QString& formPath);
    static QString resetPasswordSent();
    static QString feideLogin(const QString& formPath, const QString& errorMessage);
    static QString feideSignedIn(const QString& fullName);
    static QString refused(const QString& message);
    static QString home();
    static QString appUpdate(const QString& newestVersion);

private:
    static QString page(const QString& title, const QString& body);
};

} // namespace standin
