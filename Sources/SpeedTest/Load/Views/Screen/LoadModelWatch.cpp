#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"

namespace kestrava {

LoadModelWatch::LoadModelWatch(LoadTestModel& model, std::initializer_list<LoadTestModel::Property> properties,
                               const std::function<void()>& callback)
    : model_(model) {
    for (auto p : properties) tokens_.emplace_back(p, model_.observe(p, callback));
}

LoadModelWatch::~LoadModelWatch() {
    for (auto& [p, t] : tokens_) model_.removeObserver(p, t);
}

}  // namespace kestrava
