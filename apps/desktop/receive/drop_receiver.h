#pragma once
// The program's side of the drop target: it tells the page what a drag of another program's
// data does (the same `larkspool://drag-drop` event the shell sends for file lists, in
// physical pixels), takes on the dropped files with a media extension and starts receiving
// them (receive_sink.h), and reports drops that failed. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/app_state.h"
#include "apps/desktop/receive/received.h"
#include "core/json.h"
#include "dragndrop-target/drop_types.h"
#include "shell/app.h"

namespace larkspool::desktop {

class DropReceiver final : public larkspool::dragndrop::DropHandler {
public:
  struct Reach {
    std::function<std::shared_ptr<AppState>()> state;  // none while the library isn't open
    std::function<void(std::string event, larkspool::Json payload)> emit;
    std::function<int()> scale;  // device pixels per web view pixel
  };
  explicit DropReceiver(Reach reach) : reach_(std::move(reach)) {}

  void on_drag_event(const larkspool::dragndrop::DragEvent& event) override;
  bool accepts_name(const std::string& name) override { return received_name(name).has_value(); }
  std::vector<larkspool::dragndrop::Receipt> receive_data(std::vector<larkspool::dragndrop::Offer> offers) override;
  std::optional<std::filesystem::path> receive_folder() override;
  void on_receive_failed(const larkspool::dragndrop::FetchError& failure) override;

private:
  larkspool::EventSink events();
  Reach reach_;
};

// Puts the drop target on the web view of the window with that label. It never fails its
// caller: without it the program goes on, and says why on standard error.
void install_direct_save_drop(larkspool::shell::AppHandle app, std::string_view label);

}  // namespace larkspool::desktop
