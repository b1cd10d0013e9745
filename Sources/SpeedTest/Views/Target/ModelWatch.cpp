#include "SpeedTest/Views/Target/ModelWatch.hpp"

namespace kestrava {

ModelWatch::ModelWatch(LANSpeedModel& model, std::initializer_list<LANSpeedModel::Property> properties,
                       const std::function<void()>& callback)
    : model_(model) {
    for (auto p : properties) tokens_.emplace_back(p, model_.observe(p, callback));
}

ModelWatch::~ModelWatch() {
    for (auto& [p, t] : tokens_) model_.removeObserver(p, t);
}

}  // namespace kestrava
