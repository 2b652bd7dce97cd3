// The modal message box: a text (CR LF line breaks), one OK button; returns when the user closes it.
#pragma once

#include <functional>
#include <string>

namespace platform {

void ShowMessageBox(const std::string& text);

// Replaces the dialog by `handler` (an empty handler restores the dialog); returns the previous one.
// The seam texture_file_test and the fuzz targets script the box through.
using MessageBoxHandler = std::function<void(const std::string& text)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
