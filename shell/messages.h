#pragma once
// The window shell's texts, word for word: its answers to the page (refusals, bad
// arguments, missing state) and the lines it prints. "{}" marks where `fill_text`
// (core/text.h) puts a value.
#include <string_view>

namespace larkspool::shell_texts {

// Answers to the page.
inline constexpr std::string_view unanswered = "Command {} ended without an answer.";       // {} the command
inline constexpr std::string_view invalid_args = "invalid args `{}` for command `{}`: {}";  // key, command, reason
inline constexpr std::string_view state_missing = "state not managed for field `{}` on command `{}`";
inline constexpr std::string_view missing_key = "command {} missing required key {}";  // command, key
inline constexpr std::string_view arguments_not_object = "the arguments are not an object";
inline constexpr std::string_view expected_theme = "expected a theme name";
// The updater's refusals (its install steps' own are in core/install/messages.h).
inline constexpr std::string_view update_busy =
    "An update is already being checked or installed. Try again once that has finished.";
inline constexpr std::string_view update_unsupported =
    "This copy of Larkspool can't update itself: it wasn't installed from its Debian package or AppImage.";
inline constexpr std::string_view updater_unconfigured = "This build of Larkspool has no update address.";
inline constexpr std::string_view no_update_found = "There's no update to download. Check for updates first.";
inline constexpr std::string_view no_update_downloaded = "There's no downloaded update to install.";
inline constexpr std::string_view appimage_unknown = "The running AppImage isn't known, so it can't be replaced.";
inline constexpr std::string_view not_allowed_to_open = "Not allowed to open url {}";  // {} the link
inline constexpr std::string_view no_window_labelled = "no window labelled {}";
inline constexpr std::string_view no_opener = "no program opens it";
inline constexpr std::string_view no_folder_opener = "no program opens folders";

// Failures of the program's own set-up of the shell.
inline constexpr std::string_view window_exists = "a window labelled {} exists already";
inline constexpr std::string_view window_gone = "the window is gone";
inline constexpr std::string_view no_identifier = "the application has no identifier";
inline constexpr std::string_view no_permission_lists = "the application has no permission lists";
inline constexpr std::string_view home_unknown = "the home folder isn't known";

// Lines on standard error.
inline constexpr std::string_view setup_failed = "error while setting up the application: {}";
inline constexpr std::string_view posted_work_failed = "posted work failed: {}";
inline constexpr std::string_view run_event_failed = "run event handler failed: {}";
inline constexpr std::string_view restart_failed = "restart failed: {}";
inline constexpr std::string_view page_reloaded = "The window's page stopped ({}); loading it again.";  // {} why
inline constexpr std::string_view page_died_again =
    "The window's page stopped again soon after it was loaded again ({}); leaving it.";

}  // namespace larkspool::shell_texts
