#pragma once
#include "DesignSystem/Desktop/SaveDialog.hpp"

namespace kestrava {

// The desktop's save dialog, shown window-modal and answered asynchronously.
class QtSaveDialog : public SaveDialog {
public:
    void ask(QWidget* parent, const Request& request, Answer answer) override;
};

}  // namespace kestrava
