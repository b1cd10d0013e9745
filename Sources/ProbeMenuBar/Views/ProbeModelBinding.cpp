#include "ProbeMenuBar/Views/ProbeModelBinding.hpp"

#include "ProbeMenuBar/Model/ProbeAppModel.hpp"
#include "ProbeMenuBar/Views/ProbeMenuContent.hpp"
#include "ProbeMenuBar/Views/ProbeWelcomeView.hpp"

namespace kestrava {

ProbeMenuContent* ProbeModelBinding::panel(ProbeAppModel& model, std::function<void()> openWelcome, QWidget* parent) {
    ProbeViewActions actions = ProbeViewActions::of(model);
    actions.openWelcome = std::move(openWelcome);
    auto* view = new ProbeMenuContent(std::move(actions), parent);
    view->apply(ProbeViewState::of(model));
    QObject::connect(&model, &ProbeAppModel::changed, view, [view, &model] { view->apply(ProbeViewState::of(model)); });
    return view;
}

ProbeWelcomeView* ProbeModelBinding::welcome(ProbeAppModel& model, std::function<void()> dismissWelcome,
                                             QWidget* parent) {
    ProbeViewActions actions = ProbeViewActions::of(model);
    actions.dismissWelcome = std::move(dismissWelcome);
    auto* view = new ProbeWelcomeView(std::move(actions), parent);
    view->apply(ProbeViewState::of(model));
    QObject::connect(&model, &ProbeAppModel::changed, view, [view, &model] { view->apply(ProbeViewState::of(model)); });
    return view;
}

}  // namespace kestrava
