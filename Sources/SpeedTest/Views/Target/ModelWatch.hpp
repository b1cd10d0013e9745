#pragma once
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Base/ObserverList.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"

namespace kestrava {

// Calls back on any change of the listed model properties while it lives.
class ModelWatch {
public:
    ModelWatch(LANSpeedModel& model, std::initializer_list<LANSpeedModel::Property> properties,
               const std::function<void()>& callback);
    ~ModelWatch();
    ModelWatch(const ModelWatch&) = delete;
    ModelWatch& operator=(const ModelWatch&) = delete;

private:
    LANSpeedModel& model_;
    std::vector<std::pair<LANSpeedModel::Property, ObserverList::Token>> tokens_;
};

}  // namespace kestrava
