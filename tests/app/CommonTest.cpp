/*
 * Checks Common's helpers: form URL encoding, whole-number parsing within int32, errors with a
 * code, and image scaling.
 */
#include "app/Common.h"

#include <gtest/gtest.h>

struct EncodingCase {
    const char* text;
    const char* encoded;
};

TEST(Common, UrlEncodedStringEncodesUtf8BytesForForms)
{
    // A space becomes +, reserved characters such as +, *, = and % are percent-encoded in upper
    // case, ~-._ and alphanumerics stay, and ø becomes its two UTF-8 bytes.
    const EncodingCase cases[] = {
        {"a b&c", "a+b%26c"}, {"+", "%2B"},     {"*", "%2A"},         {"ø", "%C3%B8"},
        {"~-._", "~-._"},     {"", ""},         {"a=b%c", "a%3Db%25c"}, {"Az09", "Az09"},
        {"\n/?", "%0A%2F%3F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncodedString(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
}

TEST(Common, NumberFromStringReadsWholeNumbersInInt32Range)
{
    // Surrounding spaces are accepted, trailing letters are not, and one past either int32 limit
    // reads as absent.
    const struct {
        const char* text;
        std::optional<qint32> number;
    } cases[] = {
        {"42", 42},          {"-7", -7},           {"0", 0},         {"", std::nullopt},
        {"abc", std::nullopt}, {"12abc", std::nullopt}, {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, {"-2147483648", std::numeric_limits<qint32>::min()},
        {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt}, {" 5 ", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberFromString(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(Common, ErrorWithLesoraCodeCarriesOnlyDomainAndCode)
{
    const auto error = errorWithLesoraCode(101);
    EXPECT_EQ(error.domain, QStringLiteral("LesoraErrorDomain"));
    EXPECT_EQ(error.code, 101);
    EXPECT_TRUE(error.message.isEmpty());
}

TEST(Common, ResizedImageByScaleRoundsHalvesAwayFromZero)
{
    // 101 and 51 halved are 50.5 and 25.5, which round to 51 and 26.
    QImage image(101, 51, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QImage same = resizedImageByScale(image, 1.0);
    // Scale 1 gives back the same image data, not a scaled copy.
    EXPECT_EQ(same.cacheKey(), image.cacheKey());
    const QImage half = resizedImageByScale(image, 0.5);
    EXPECT_EQ(half.size(), QSize(51, 26));
    EXPECT_EQ(half.pixelColor(25, 13), QColor(Qt::red));
}
