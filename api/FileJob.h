#pragma once
// The open file of the C interface's Session: the document and the writer of
// its PostScript frame.
#include <cstdint>
#include <memory>

#include "pdf/Document.h"
#include "velpra.h"

namespace velpra {

class PsDocumentWriter;
class Session;

class FileJob : public Document {
public:
    FileJob(Session& session, const char* pdfPath, OutputCallback callback);
    ~FileJob() override;

    std::unique_ptr<PsDocumentWriter> documentWriter;
};

// The document's output sink for a host callback; empty without one.
OutputSinkFunction SinkOfCallback(OutputCallback callback);

}  // namespace velpra
