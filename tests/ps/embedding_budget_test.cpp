// The budget of stream data embedded in the output: per page and per
// document, by the size of the file, with pages asked for again not counted
// twice for the document.
#include <gtest/gtest.h>

#include "ps/DataEmbedding.h"
#include "support/TestDocument.h"

namespace velpra {
namespace {

TEST(EmbeddingBudget, PageAndDocumentBudgetsGrowWithTheFile) {
    test::TestDocument doc;
    doc.fileSize = 100;
    doc.limits.embeddedPageBytes = 1000;
    doc.limits.embeddedPageBytesPerFileByte = 10;  // 2000 per page
    doc.limits.embeddedDocumentBytes = 3000;
    doc.limits.embeddedDocumentBytesPerFileByte = 20;  // 5000 in all

    BeginPageEmbedding(doc, 1);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 1500, {}), 0);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 500, {}), 0);  // exactly the page's budget
    EXPECT_EQ(doc.Errors().code, 0);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 1, {}), kErrMemory);
    EXPECT_EQ(doc.Errors().code, kErrMemory);

    // The page budget starts again on every page; a page written again
    // counts for itself but not again for the document.
    BeginPageEmbedding(doc, 2);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 2000, {}), 0);
    BeginPageEmbedding(doc, 1);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 2000, {}), 0);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 1, {}), kErrMemory);
    EXPECT_EQ(doc.embedded.document, 4000u);

    // The document's budget holds across pages.
    BeginPageEmbedding(doc, 3);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 1000, {}), 0);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 1, {}), kErrMemory);
    BeginPageEmbedding(doc, 4);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 1, {}), kErrMemory);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, 0, {}), 0);
    // A huge charge does not wrap around.
    BeginPageEmbedding(doc, 2);
    EXPECT_EQ(ChargeEmbeddedBytes(doc, UINT64_MAX, {}), kErrMemory);
}

}  // namespace
}  // namespace velpra
