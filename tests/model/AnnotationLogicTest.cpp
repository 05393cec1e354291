/*
 * Checks the annotation model against a signed-in app. Inserting an annotation for a book's page
 * makes an unsaved row owned by the signed-in user, and deleting it takes the row out at the next
 * save. Both raise an InvalidStateException once the user has logged out. It also checks a note's
 * and a narrow rectangle's geometry and handles, and the free helpers for colour codes, resizable
 * types and the conversion between media box and crop box. Each test of the fixture gets its own
 * SignedInApp, whose delegate's context holds the rows.
 */
#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/Exceptions.h"
#include "app/StateManager.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/SignedInApp.h"

#include <QDateTime>

#include <gtest/gtest.h>

class AnnotationLogic : public ::testing::Test {
protected:
    // All rows go into the signed-in app's own context, so an annotation's owner can be that app's
    // user.
    platform::ObjectContext* context() { return app.appDelegate().managedObjectContext(); }

    // A book that holds only its service id, which an annotation takes as its parentBookID.
    Book* book(qint32 dbid)
    {
        auto* book = insertNewObjectWithEmptyStrings<Book>(context());
        book->setDbid(dbid);
        return book;
    }

    // Built anew for each test, so no rows and no sign-in carry over from one test to the next.
    SignedInApp app { 4711, QStringLiteral("annotation-key") };
};

TEST_F(AnnotationLogic, InsertionMakesAnUnsavedRowOfTheSignedInUserForTheBooksPage)
{
    platform::Error error;
    // Saved first so that hasChanges afterwards reflects only the insertion.
    ASSERT_TRUE(context()->save(&error));
    // The clock is read before and after the insertion to bound createdUtc from both sides.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    Annotation* annotation
        = Annotation::insertAnnotationOfType(AnnotationTypeRectangle, book(77), 4, AnnotationColorOrange);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    EXPECT_EQ(annotation->owner(), app.user());
    EXPECT_EQ(app.user()->annotations(), std::vector<Annotation*>({ annotation }));
    EXPECT_EQ(annotation->parentBookID(), 77);
    EXPECT_EQ(annotation->pageNumber(), 4);
    EXPECT_EQ(annotation->type(), AnnotationTypeRectangle);
    EXPECT_EQ(annotation->color(), AnnotationColorOrange);
    // Whole seconds of the clock, never ahead of it.
    EXPECT_GE(annotation->createdUtc(), before);
    EXPECT_LE(annotation->createdUtc(), after);
    // A fresh annotation has no update time until updateTimestamp is called.
    EXPECT_EQ(annotation->updatedUtc(), 0);
    EXPECT_FALSE(annotation->text().isNull());
    EXPECT_TRUE(annotation->text().isEmpty());
    EXPECT_FALSE(annotation->pathPoints().isNull());
    EXPECT_TRUE(annotation->isInserted());
    EXPECT_TRUE(context()->hasChanges());

    annotation->updateTimestamp();
    EXPECT_GE(annotation->updatedUtc(), annotation->createdUtc());
    EXPECT_LE(annotation->updatedUtc(), QDateTime::currentSecsSinceEpoch());
}

TEST_F(AnnotationLogic, DeletionTakesTheRowOutAtTheNextSave)
{
    Annotation* annotation = Annotation::insertAnnotationOfType(AnnotationTypeEllipse, book(77), 1, AnnotationColorRed);
    platform::Error error;
    // Saved before deleting, so deletion acts on a stored row rather than on one never written.
    ASSERT_TRUE(context()->save(&error));
    Annotation::deleteAnnotation(annotation);
    EXPECT_TRUE(annotation->isDeleted());
    // The user's list drops the annotation at once, while the row itself stays until the save.
    EXPECT_TRUE(app.user()->annotations().empty());
    EXPECT_TRUE(context()->hasChanges());
    ASSERT_TRUE(context()->save(&error));
    EXPECT_TRUE(context()->fetch(Annotation::entityName).empty());
}

TEST_F(AnnotationLogic, WithoutASignedInUserInsertionAndDeletionRaiseAndChangeNothing)
{
    Annotation* kept = Annotation::insertAnnotationOfType(AnnotationTypeEllipse, book(77), 1, AnnotationColorRed);
    Book* edition = book(78);
    // Logging out leaves the book and the kept annotation in the context, but no user to own new
    // rows.
    app.appDelegate().stateManager()->logout();
    ASSERT_EQ(app.user(), nullptr);

    try {
        Annotation::insertAnnotationOfType(AnnotationTypeRectangle, edition, 2, AnnotationColorBlue);
        FAIL() << "no exception";
    } catch (const InvalidStateException& exception) {
        EXPECT_STREQ(exception.what(), "Cannot insert annotation when no user is logged in");
    }
    // Deletion fails the same way and leaves the kept annotation unmarked, so exactly one row
    // remains.
    EXPECT_THROW(Annotation::deleteAnnotation(kept), InvalidStateException);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(context()->fetch(Annotation::entityName).size(), 1u);
}

TEST_F(AnnotationLogic, GeometryOfANoteAndTheHandlesOfANarrowRectangle)
{
    Annotation* note = Annotation::insertAnnotationOfType(AnnotationTypeStickyNote, book(77), 1, AnnotationColorRed);
    note->setPoint1x(100.5f);
    note->setPoint1y(200.25f);
    note->setPoint2x(122.5f);
    note->setPoint2y(222.25f);
    // Width and height are differences of the points: 122.5 - 100.5 = 22 and 222.25 - 200.25 = 22.
    EXPECT_DOUBLE_EQ(note->annotWidth(), 22.0);
    EXPECT_DOUBLE_EQ(note->annotHeight(), 22.0);
    EXPECT_EQ(note->annotRectInMediaBox(), QRectF(100.5, 200.25, 22, 22));
    EXPECT_FALSE(note->annotCanBeResized());

    // The handles of a rectangle 4 points wide overlap; each is still the whole square on its corner.
    Annotation* narrow = Annotation::insertAnnotationOfType(AnnotationTypeRectangle, book(77), 1, AnnotationColorRed);
    narrow->setPoint1x(50);
    narrow->setPoint1y(60);
    narrow->setPoint2x(54);
    narrow->setPoint2y(90);
    EXPECT_TRUE(narrow->annotCanBeResized());
    // Each handle is a 10-point square centred on its corner: bottom left (50, 60) gives (45, 55),
    // and the right ones start at 54 - 5 = 49, inside the left ones, which end at 55.
    EXPECT_EQ(narrow->annotSelectionDotBottomLeftInMediaBox(), QRectF(45, 55, 10, 10));
    EXPECT_EQ(narrow->annotSelectionDotTopLeftInMediaBox(), QRectF(45, 85, 10, 10));
    EXPECT_EQ(narrow->annotSelectionDotBottomRightInMediaBox(), QRectF(49, 55, 10, 10));
    EXPECT_EQ(narrow->annotSelectionDotTopRightInMediaBox(), QRectF(49, 85, 10, 10));

    // Sizes are differences of the stored single-precision values.
    narrow->setPoint1x(0.1f);
    narrow->setPoint2x(0.3f);
    // The expected value is the float difference widened to double, not the double 0.2.
    EXPECT_EQ(narrow->annotWidth(), double(0.3f - 0.1f));
}

TEST(AnnotationHelpers, ColoursResizabilityAndPointConversions)
{
    const struct {
        qint32 code;
        QColor colour;
    } colours[] = {
        { 1, QColor::fromRgbF(1, 0, 0) },
        { 2, QColor::fromRgbF(1, 0.5, 0) },
        { 3, QColor::fromRgbF(1, 1, 0) },
        { 4, QColor::fromRgbF(0.34, 0.67, 0.05) },
        { 5, QColor::fromRgbF(0.13, 0.54, 0.96) },
        { 0, QColor::fromRgbF(0, 0, 0, 0) },
        { 6, QColor::fromRgbF(0, 0, 0, 0) },
        { -1, QColor::fromRgbF(0, 0, 0, 0) },
    };
    // Codes 1 to 5 each give a colour; 0, 6 and -1 all give transparent black.
    for (const auto& c : colours)
        EXPECT_EQ(NSColorFromAnnotationColor(c.code), c.colour) << c.code;

    // Of the types -1 to 6, only 2 and 3 may be resized.
    for (qint32 type : { -1, 0, 1, 2, 3, 4, 5, 6 })
        EXPECT_EQ(AnnotationTypeCanBeResized(type), type == 2 || type == 3) << type;

    const QRectF cropBox(36, 36, 500, 700);
    // Going from media box to crop box subtracts the crop box's origin: (100, 100) - (36, 36) =
    // (64, 64).
    EXPECT_EQ(NSPointFromMediaBoxToCropBox(QPointF(100, 100), cropBox), QPointF(64, 64));
    // Converting back restores each point exactly, including one outside the crop box and one at
    // its origin.
    for (QPointF point : { QPointF(0, 0), QPointF(-12.5, 800.25), QPointF(36, 36) })
        EXPECT_EQ(NSPointFromCropBoxToMediaBox(NSPointFromMediaBoxToCropBox(point, cropBox), cropBox), point);
}
