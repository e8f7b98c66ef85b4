#pragma once
// Small GTK and D-Bus pieces of a drop: what a drag offers, the name a direct-save source
// proposes, the text of a selection and the portal's call arguments. Main thread only.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace larkspool::dragndrop {

// The targets by their exact atom names.
inline constexpr const char* uri_list_target = "text/uri-list";
inline constexpr const char* portal_transfer_target = "application/vnd.portal.filetransfer";
inline constexpr const char* portal_files_target = "application/vnd.portal.files";
inline constexpr const char* direct_save_target = "XdndDirectSave0";
inline constexpr const char* ark_service_target = "application/x-kde-ark-dndextract-service";
inline constexpr const char* ark_path_target = "application/x-kde-ark-dndextract-path";
inline constexpr const char* raw_data_target = "application/octet-stream";

// One of the drag's target atoms has exactly that name.
bool offers_target(GdkDragContext* context, std::string_view target);

// The last path component of the source window's "XdndDirectSave0" property (text/plain,
// at most 4096 bytes); none when the drag has no such target, source or property, or the
// name is empty.
std::optional<std::string> read_direct_save_name(GdkDragContext* context);

// The selection's bytes as text: invalid UTF-8 replaced, trailing NULs removed; none when
// the selection carries nothing (a negative length).
std::optional<std::string> selection_text(GtkSelectionData* data);

// (key, {}) for org.freedesktop.portal.FileTransfer.RetrieveFiles; a floating GVariant.
GVariant* retrieve_files_args(const std::string& key);

}  // namespace larkspool::dragndrop
