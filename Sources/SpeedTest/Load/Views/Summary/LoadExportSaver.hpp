#pragma once
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace kestrava {

class SaveDialog;
struct LoadRunSummary;

// Saves one of a run's two exports where the user chooses. The file is built
// before the dialog opens and written atomically, so a file already there
// stays whole when the write fails.
struct LoadExportSaver {
    LoadExportSaver() = delete;
    enum class Format { csv, json };
    // `done` runs on the main thread once the dialog has closed: the error
    // text for the user, or nullopt when saved or cancelled.
    using Done = std::function<void(std::optional<std::string>)>;
    static void save(SaveDialog& dialog, QWidget* parent, const LoadRunSummary& run, Format format, Done done);
};

}  // namespace kestrava
