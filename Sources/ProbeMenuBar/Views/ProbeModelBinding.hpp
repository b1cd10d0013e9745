#pragma once
#include <QWidget>
#include <functional>

namespace kestrava {

class ProbeAppModel;
class ProbeMenuContent;
class ProbeWelcomeView;

// Makes the panel and the assistant of one model: their actions go to the
// model, and every change the model signals redraws them. The window
// actions (open or close the assistant's window) are the application's.
struct ProbeModelBinding {
    ProbeModelBinding() = delete;

    static ProbeMenuContent* panel(ProbeAppModel& model, std::function<void()> openWelcome, QWidget* parent = nullptr);
    static ProbeWelcomeView* welcome(ProbeAppModel& model, std::function<void()> dismissWelcome,
                                     QWidget* parent = nullptr);
};

}  // namespace kestrava
