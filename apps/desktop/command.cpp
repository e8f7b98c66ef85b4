/*
 * Runs one command row and turns its outcome, a returned value or a thrown exception, into a
 * resolve or reject on the request's responder.
 */
#include "apps/desktop/command.h"

#include "apps/desktop/messages.h"
#include "core/text.h"

namespace larkspool::desktop {

void answer_command(const CommandRow& row, const larkspool::shell::AppHandle& app,
                    larkspool::shell::InvokeRequest& request) {
  larkspool::shell::Responder& responder = *request.responder;
  try {
    if (!row.run) {
      responder.reject(larkspool::fill_text(larkspool::desktop_texts::not_available, {row.name}));
      return;
    }
    Answer answer = row.run(row, app, request);
    if (auto* bytes = std::get_if<Bytes>(&answer)) responder.resolve_bytes(std::move(bytes->data));
    else if (auto* text = std::get_if<JsonText>(&answer)) responder.resolve_json_text(std::move(text->text));
    else responder.resolve(std::get<larkspool::Json>(answer));
  } catch (const std::exception& e) {
    responder.reject(larkspool::as_error(e).message());
  } catch (...) {
    // Something thrown that is not a std::exception has no message to pass on, so the rejection
    // names the command instead.
    responder.reject(larkspool::fill_text(larkspool::desktop_texts::command_failed, {row.name}));
  }
}

}  // namespace larkspool::desktop
