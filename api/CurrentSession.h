#pragma once
// The C interface's one current Session. Only the exported functions reach
// it; everything below them is handed its session or document.

namespace velpra {

class Session;

Session* CurrentSession();
void SetCurrentSession(Session* session);

}  // namespace velpra
