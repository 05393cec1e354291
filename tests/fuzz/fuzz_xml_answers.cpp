// Feeds arbitrary bytes to the XML answer readers, as the service's answers reach them.
#include "server/XMLAnswer.h"

#include <cstddef>
#include <cstdint>

namespace
{

// The root's children that the answers are walked for; each is read two levels down by
// readElement.
const char* const rootChildren[]
    = { "errormessage", "apiaccesskey", "user", "url", "products", "mostrecentappversion" };
const char* const userChildren[] = { "email", "fullname", "username", "usertype" };
const char* const flags[] = { "success", "forcelogout", "updateavailable", "diagnosticreport" };

// Reads an element's name, text and id, then, while depth stays above zero, the user children and
// every book of every product child one level deeper, so a depth of 2 reaches a product's books
// and no further; whatever lastChildElement returns, found or not, is read as well.
void readElement(const XMLElement& element, int depth)
{
    element.name();
    element.text();
    element.attribute("id");
    if (depth == 0)
        return;
    for (const char* name : userChildren)
        readElement(element.lastChildElement(name), depth - 1);
    for (const XMLElement& product : element.childElements("product"))
        for (const XMLElement& book : product.childElements("book"))
            readElement(book, depth - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const XMLAnswer answer(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const char* flag : flags)
        answer.flagFromRoot(flag);
    // The root itself is walked as well as each named child, all to the same depth.
    readElement(answer.root(), 2);
    for (const char* name : rootChildren)
        readElement(answer.elementFromRoot(name), 2);
    return 0;
}
