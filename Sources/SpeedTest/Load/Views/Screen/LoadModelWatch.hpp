#pragma once
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Base/ObserverList.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"

namespace kestrava {

// Calls back on any change of the listed load-test model properties while it
// lives.
class LoadModelWatch {
public:
    LoadModelWatch(LoadTestModel& model, std::initializer_list<LoadTestModel::Property> properties,
                   const std::function<void()>& callback);
    ~LoadModelWatch();
    LoadModelWatch(const LoadModelWatch&) = delete;
    LoadModelWatch& operator=(const LoadModelWatch&) = delete;

private:
    LoadTestModel& model_;
    std::vector<std::pair<LoadTestModel::Property, ObserverList::Token>> tokens_;
};

}  // namespace kestrava
