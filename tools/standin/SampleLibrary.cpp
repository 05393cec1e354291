#include "tools/standin/SampleLibrary.h"

#include "tools/standin/CoverPainter.h"
#include "tools/standin/PdfWriter.h"
#include "tools/standin/SoundtrackPackage.h"

#include <QFile>

#include <map>
#include <stdexcept>

// Resources of a static library are registered by hand, outside any namespace.
static void registerSampleResources()
{
    Q_INIT_RESOURCE(sample);
}

namespace standin
{

namespace
{

    // Filler text: each body page takes four consecutive lines of its book's list, wrapping round.
    const QStringList bokmaalLines {
        QStringLiteral("Fjellet sto alene ved fjorden og så utover vannet."),
        QStringLiteral("Om morgenen la tåken seg som et teppe over dalen."),
        QStringLiteral("Barna i bygda fortalte historier om det gamle fjellet."),
        QStringLiteral("Noen sa at det kunne snakke når vinden kom fra nord."),
        QStringLiteral("Bestemor husket en vinter da snøen aldri smeltet."),
        QStringLiteral("Hver sommer vokste det blåbær langs stien til toppen."),
    };

    const QStringList nynorskLines {
        QStringLiteral("Fjellet stod åleine ved fjorden og såg utover vatnet."),
        QStringLiteral("Om morgonen la skodda seg som eit teppe over dalen."),
        QStringLiteral("Borna i bygda fortalde historier om det gamle fjellet."),
        QStringLiteral("Nokre sa at det kunne snakke når vinden kom frå nord."),
        QStringLiteral("Bestemor hugsa ein vinter då snøen aldri smelta."),
        QStringLiteral("Kvar sommar voks det blåbær langs stien til toppen."),
    };

    const QStringList mathematicsLines {
        QStringLiteral("Et tall kan skrives som brøk, desimaltall eller prosent."),
        QStringLiteral("Eksempel: 1/2 = 0,5 = 50 %"),
        QStringLiteral("Når vi legger sammen brøker, må nevnerne være like."),
        QStringLiteral("Eksempel: 1/4 + 2/4 = 3/4"),
        QStringLiteral("Oppgave: Regn ut 3/5 + 1/5."),
        QStringLiteral("Likningen 2x + 3 = 11 har løsningen x = 4."),
    };

    const QStringList auroraLines {
        QStringLiteral("Nordlyset oppstår når partikler fra solen treffer lufta."),
        QStringLiteral("Over Tromsø kan det ses fra september til mars."),
        QStringLiteral("De grønne fargene kommer fra oksygen høyt over bakken."),
        QStringLiteral("Fiolette kanter skyldes nitrogen i lavere lag."),
        QStringLiteral("Samene har mange fortellinger om nordlyset."),
        QStringLiteral("Det er best å se det langt fra byens lys."),
    };

    const QStringList weatherLines {
        QStringLiteral("Langs kysten kommer regnet ofte med vind fra vest."),
        QStringLiteral("Innlandet har kaldere vintre og varmere somre."),
        QStringLiteral("Golfstrømmen gjør havet varmere enn breddegraden tilsier."),
        QStringLiteral("Bergen er kjent for å ha mange dager med nedbør."),
        QStringLiteral("På Finnmarksvidda kan det bli under førti minusgrader."),
        QStringLiteral("Tåke over fjorden letter gjerne utover dagen."),
    };

    const QStringList englishLines {
        QStringLiteral("The northern lights appear when particles from the sun meet the air."),
        QStringLiteral("Above Tromsø they can be seen from September to March."),
        QStringLiteral("The green colours come from oxygen high above the ground."),
        QStringLiteral("Violet edges are caused by nitrogen in lower layers."),
        QStringLiteral("The Sámi have many stories about the northern lights."),
        QStringLiteral("It is best to watch them far from the lights of the city."),
    };

    struct BookText {
        QString title;
        QString author;
        QString language;
        // Counts the title page, so the body pages are 2 to pageCount.
        int pageCount = 1;
        QStringList lines; // the text that fills every page, a few lines each
        // Keyed by page number; these lines come before the filler and so take the first line
        // boxes of that page.
        std::map<int, QStringList> openingLines; // lines that open a page before the filling text
    };

    struct WrittenBook {
        QByteArray pdf;
        // The boxes are in media-box coordinates, so on the offset page they include the crop
        // offset.
        std::map<int, std::vector<QRectF>> lineBoxes; // page number -> the box of every line, in order
    };

    // A5 pages; page 4 lies on a larger media box whose crop box shows an A5 area offset from its origin.
    constexpr double pageWidth = 420, pageHeight = 595;
    constexpr int offsetCropPage = 4;
    // Every text origin on the offset page is shifted by this amount, so its text sits where it
    // would on a plain A5 page, relative to the visible area.
    const QPointF cropOffset(30, 40);

    WrittenBook writeBook(const BookText& text)
    {
        PdfWriter writer;
        writer.setInfo(text.title, text.author);
        WrittenBook written;

        // The title page uses fixed positions and gets the first outline entry.
        const int titlePage = writer.addPage(QRectF(0, 0, pageWidth, pageHeight));
        writer.addText(titlePage, { 50, 420 }, 26, text.title);
        writer.addText(titlePage, { 50, 380 }, 16, text.author);
        writer.addText(titlePage, { 50, 350 }, 12, text.language);
        writer.addText(titlePage, { 50, 60 }, 10, QStringLiteral("Lesora forlag"));
        writer.addOutlineEntry(QStringLiteral("Tittelside"), titlePage);

        std::optional<int> chapterEntry;
        // A pageCount of 1 or less gives only the title page.
        for (int pageNumber = 2; pageNumber <= text.pageCount; ++pageNumber) {
            QPointF origin(0, 0);
            int page = 0;
            if (pageNumber == offsetCropPage) {
                origin = cropOffset;
                // The media box is 480×660 and the crop box covers x 30 to 450 and y 40 to 635,
                // inside it.
                page = writer.addPage(
                    QRectF(0, 0, pageWidth + 60, pageHeight + 65), QRectF(cropOffset, QSizeF(pageWidth, pageHeight)));
            } else {
                page = writer.addPage(QRectF(0, 0, pageWidth, pageHeight));
            }

            // Pages 2 and 3 form chapter 1, pages 4 and 5 chapter 2, and so on. The first page of
            // a chapter gets a top-level entry, and the second is nested under it.
            const int chapter = (pageNumber - 2) / 2 + 1;
            QString heading;
            if ((pageNumber - 2) % 2 == 0) {
                heading = QStringLiteral("Kapittel %1").arg(chapter);
                chapterEntry = writer.addOutlineEntry(heading, page);
            } else {
                heading = QStringLiteral("Kapittel %1, del 2").arg(chapter);
                // chapterEntry is always set here, because page 2 takes the first branch.
                writer.addOutlineEntry(heading, page, chapterEntry);
            }
            writer.addText(page, origin + QPointF(50, 530), 18, heading);

            QStringList lines
                = text.openingLines.contains(pageNumber) ? text.openingLines.at(pageNumber) : QStringList();
            for (int i = 0; i < 4 && !text.lines.isEmpty(); ++i)
                lines << text.lines.at((pageNumber + i) % text.lines.size());
            // Baselines run 490, 468, 446 and so on: the six lines of page 2 in the mountain book
            // end at 380.
            double baseline = 490;
            for (const QString& line : lines) {
                written.lineBoxes[page].push_back(writer.addText(page, origin + QPointF(50, baseline), 12, line));
                baseline -= 22;
            }
            // A footer at x 195, near the middle of the 420-point width.
            writer.addText(
                page, origin + QPointF(pageWidth / 2 - 15, 40), 10, QStringLiteral("Side %1").arg(pageNumber));
        }
        written.pdf = writer.document();
        return written;
    }

    CatalogBook describe(int id, const BookText& text, const QByteArray& pdf)
    {
        CatalogBook book;
        book.id = id;
        book.degr = QStringLiteral("A");
        book.title = text.title;
        book.author = text.author;
        book.language = text.language;
        book.numberOfPages = text.pageCount;
        book.defaultPage = 1;
        // The id is padded to four digits inside the number: 1011 gives "978-82-931011-0".
        book.isbn = QStringLiteral("978-82-93%1-0").arg(id, 4, 10, QLatin1Char('0'));
        book.publishYear = QStringLiteral("2021");
        book.productIdentifier = QStringLiteral("no.lesora.book.%1").arg(id);
        book.textDescription = QStringLiteral("%1 av %2.").arg(text.title, text.author);
        book.pdf = pdf;
        return book;
    }

    CatalogBook bookFrom(int id, const BookText& text)
    {
        // Only the PDF is kept; the line boxes are dropped.
        return describe(id, text, writeBook(text).pdf);
    }

    // The Bokmål edition of 101 opens with the recorded phrases, and its soundtrack reads them: two elements
    // on page 2 (the first followed without a pause), one on page 3 and one of two boxes on page 4, whose crop
    // box is offset.
    CatalogBook mountainBokmaal()
    {
        // Seven pages: the title page and six body pages, with opening lines on pages 2, 3 and 4.
        BookText text { QStringLiteral("Fjellets hemmelighet"), QStringLiteral("Ingrid Haugen"),
            QStringLiteral("Bokmål"), 7, bokmaalLines,
            { { 2, { QStringLiteral("Det var en gang."), QStringLiteral("Et lite fjell.") } },
                { 3, { QStringLiteral("Det var en gang.") } },
                { 4, { QStringLiteral("Et lite"), QStringLiteral("fjell.") } } } };
        const WrittenBook written = writeBook(text);
        // Uses at(), so naming a line or page that writeBook did not produce throws.
        const auto box = [&](int page, int line) { return written.lineBoxes.at(page).at(size_t(line)); };
        const double first = SampleLibrary::firstPhraseEnd, second = SampleLibrary::secondPhraseEnd;
        // The boxes of e4 are the two opening lines of page 4, laid out with the crop offset, so
        // their x starts at 80 rather than 50.
        const std::vector<SoundtrackElement> elements {
            { QStringLiteral("e1"), 2, { box(2, 0) }, QStringLiteral("s1"), 0, first, true },
            { QStringLiteral("e2"), 2, { box(2, 1) }, QStringLiteral("s1"), first, second, false },
            { QStringLiteral("e3"), 3, { box(3, 0) }, QStringLiteral("s1"), 0, first, false },
            { QStringLiteral("e4"), 4, { box(4, 0), box(4, 1) }, QStringLiteral("s1"), first, second, false },
        };

        // Only this book gets a soundtrack version and package; the others keep the CatalogBook
        // defaults.
        CatalogBook book = describe(1011, text, written.pdf);
        book.soundtrackVersion = 1;
        book.soundtrack
            = SoundtrackPackage::build(elements, { { QStringLiteral("s1"), SampleLibrary::speechRecording() } });
        return book;
    }

} // namespace

std::vector<Account> SampleLibrary::accounts()
{
    return {
        Account { demoEmail(), demoPassword(), demoUserId, QStringLiteral("Kari Nordmann"), demoFeideUsername() },
        // A password with the characters that form encoding must carry through.
        Account { QStringLiteral("ola@lesora.example"), QStringLiteral("Blåbær & fløte+1 = 100%"), 1002,
            QStringLiteral("Ola Nordmann"), {} },
    };
}

CatalogBook SampleLibrary::book(
    int id, const QString& title, const QString& author, const QString& language, int pageCount)
{
    // Books built this way use the Bokmål filler lines and have no opening lines.
    return bookFrom(id, BookText { title, author, language, pageCount, bokmaalLines, {} });
}

CatalogProduct SampleLibrary::product(
    int id, const QString& title, const QString& author, const QColor& coverColour, std::vector<CatalogBook> books)
{
    CatalogProduct product;
    product.id = id;
    product.title = title;
    product.author = author;
    product.publisher = QStringLiteral("Lesora forlag");
    product.category = QStringLiteral("Skjønnlitteratur");
    // Painted at CoverPainter's default size of 400×560.
    product.cover = CoverPainter::png(title, author, coverColour);
    product.books = std::move(books);
    return product;
}

std::vector<CatalogProduct> SampleLibrary::products()
{
    CatalogProduct mountain = product(101, QStringLiteral("Fjellets hemmelighet"), QStringLiteral("Ingrid Haugen"),
        QColor(0x2f, 0x5d, 0x62),
        { mountainBokmaal(),
            bookFrom(1012,
                { QStringLiteral("Fjellet si løyndom"), QStringLiteral("Ingrid Haugen"), QStringLiteral("Nynorsk"), 7,
                    nynorskLines, {} }) });

    CatalogBook mathematicsBook = bookFrom(1021,
        { QStringLiteral("Matematikk 8"), QStringLiteral("Per Aasen & Siri Lund"), QStringLiteral("Bokmål"), 9,
            mathematicsLines, {} });
    // These fields are overridden after describe(), which sets degr to "A" and defaultPage to 1.
    mathematicsBook.degr = QStringLiteral("8");
    mathematicsBook.defaultPage = 3;
    CatalogProduct mathematics = product(102, QStringLiteral("Matematikk 8"), QStringLiteral("Per Aasen & Siri Lund"),
        QColor(0xe0, 0x7a, 0x1f), { mathematicsBook });
    mathematics.category = QStringLiteral("Lærebok");

    CatalogProduct aurora
        = product(103, QStringLiteral("Nordlys over Tromsø"), QStringLiteral("Åse Øyen"), QColor(0x3b, 0x2c, 0x5a),
            { bookFrom(1031,
                  { QStringLiteral("Nordlys over Tromsø"), QStringLiteral("Åse Øyen"), QStringLiteral("Bokmål"), 6,
                      auroraLines, {} }),
                bookFrom(1032,
                    { QStringLiteral("Northern Lights over Tromsø"), QStringLiteral("Åse Øyen"),
                        QStringLiteral("Engelsk"), 6, englishLines, {} }) });
    aurora.category = QStringLiteral("Fakta");

    // The page engine of the reader finds no first page in this edition: it shows in the second engine's view.
    const BookText weatherText { QStringLiteral("Været i Norge"), QStringLiteral("Kari Bakken"),
        QStringLiteral("Bokmål"), 12, weatherLines, {} };
    // The page tree's count is zeroed after the PDF is written, while the catalogue still reports
    // 12 pages.
    CatalogProduct weather
        = product(104, weatherText.title, weatherText.author, QColor(0x1f, 0x6f, 0xa8),
            { describe(1041, weatherText, SampleLibrary::withUncountedPageTree(writeBook(weatherText).pdf, weatherText.pageCount)) });
    weather.category = QStringLiteral("Fakta");

    CatalogProduct audioBook
        = product(901, QStringLiteral("Havet (lydbok)"), QStringLiteral("Ingrid Haugen"), QColor(0x70, 0x70, 0x70),
            { book(9011, QStringLiteral("Havet"), QStringLiteral("Ingrid Haugen"), QStringLiteral("Bokmål"), 2) });
    audioBook.type = 2;

    // Products are returned in this fixed order, with the mountain product first.
    return { mountain, mathematics, aurora, weather, audioBook };
}

QByteArray SampleLibrary::withUncountedPageTree(QByteArray pdf, int pageCount)
{
    // The digits are overwritten in place, so that every offset in the file stays right.
    const QByteArray count = "/Count " + QByteArray::number(pageCount) + " >>";
    const qsizetype at = pdf.indexOf("/Type /Pages ");
    // The search starts at the page tree, whose object is written before the outline root and its
    // own /Count.
    const qsizetype countAt = at < 0 ? -1 : pdf.indexOf(count, at);
    if (countAt < 0)
        throw std::invalid_argument("no page tree of that many pages");
    // The replacement has the same length: for 12 pages, "/Count 0" is padded to 9 bytes and " >>"
    // added, giving "/Count 0  >>". For a one-digit count no padding is needed.
    pdf.replace(countAt, count.size(), QByteArray("/Count 0").leftJustified(count.size() - 3, ' ') + " >>");
    return pdf;
}

QByteArray SampleLibrary::speechRecording()
{
    // The resource must be registered before the path below can be opened.
    registerSampleResources();
    QFile file(QStringLiteral(":/standin/reading.mp3"));
    // A missing resource makes open fail, which is reported as an exception rather than as empty
    // audio.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the stand-in's speech recording is not built in");
    return file.readAll();
}

} // namespace standin
