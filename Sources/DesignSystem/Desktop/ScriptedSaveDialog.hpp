#pragma once
#include <vector>

#include "DesignSystem/Desktop/SaveDialog.hpp"

namespace kestrava {

// A save dialog that answers with a path set beforehand (tests, scripted runs).
class ScriptedSaveDialog : public SaveDialog {
public:
    void answerWith(std::optional<std::filesystem::path> path) { next_ = std::move(path); }
    void ask(QWidget*, const Request& request, Answer answer) override {
        requests_.push_back(request);
        answer(next_);
    }
    const std::vector<Request>& requests() const { return requests_; }

private:
    std::optional<std::filesystem::path> next_;
    std::vector<Request> requests_;
};

}  // namespace kestrava
