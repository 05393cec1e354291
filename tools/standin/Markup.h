#pragma once

#include <QString>

namespace standin
{

// Every value the stand-in writes into XML or HTML goes through here.
class Markup
{
public:
    // Escapes &, <, >, " and ', writes tab, line feed and carriage return as character references, and
    // replaces what XML 1.0 cannot carry (other control characters, lone surrogates, U+FFFE, U+FFFF) with U+FFFD.
    static QString escape(const QString& text);
};

} // namespace standin
