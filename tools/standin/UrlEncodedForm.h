#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace standin
{

// A decoded application/x-www-form-urlencoded body: "+" is a space, %XX a byte, the bytes UTF-8.
class UrlEncodedForm
{
public:
    using Pairs = std::vector<std::pair<QString, QString>>;

    // None when an escape is broken (a "%" without two hexadecimal digits) or the bytes are not UTF-8.
    static std::optional<UrlEncodedForm> parse(QByteArrayView body);

    const Pairs& pairs() const { return m_pairs; }

    // The last value given for the name, as a web framework reads a repeated field; none when absent.
    std::optional<QString> value(const QString& name) const;

private:
    Pairs m_pairs;
};

} // namespace standin
