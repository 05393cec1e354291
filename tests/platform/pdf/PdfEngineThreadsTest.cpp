#include "platform/pdf/PdfTextIndex.h"
#include "platform/pdf/RenderService.h"
#include "tests/support/PdfFixture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

// The engine keeps process-wide state that it sets up, without a lock, the first time any thread draws a page
// or reads its text. Render workers and text index workers, each with a document of their own, are started
// together here, so that several of them come to their first page at once; a build with ThreadSanitizer
// (LESORA_THREAD_SANITIZE) sees any race there. The engine sets it up once a process: CTest runs each test
// in a process of its own, where this one draws the first pages.
TEST(PdfEngineThreads, RenderAndIndexWorkersStartedTogetherDrawAndReadTheirFirstPages)
{
    PdfFixture fixture(40);
    platform::RenderService service(fixture.path(), 4);
    platform::PdfTextIndex index(fixture.path(), 4);
    std::vector<platform::RenderService::Request> requests;
    for (int page = 0; page < 8; ++page)
        requests.push_back({ page, 1.0, QSizeF(595, 842) });
    service.request(requests);
    index.start();

    const std::atomic<bool> never = false;
    for (int page = 0; page < 40; ++page)
        ASSERT_NE(index.page(page, never), nullptr) << page;
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.outstanding() == 0; }, 20000));
    for (const platform::RenderService::Request& request : requests)
        EXPECT_TRUE(service.cache().contains(request.page, request.pixelsPerPoint)) << request.page;
}
