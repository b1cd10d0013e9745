#pragma once
#include <optional>
#include <string>

#include "DesignSystem/InlineNotice.hpp"

namespace kestrava {

// The warning that the probe's computer was too busy to trust the figures.
class ProbeCPUNotice : public InlineNotice {
    Q_OBJECT
public:
    ProbeCPUNotice(double average, std::optional<double> peak, QWidget* parent = nullptr);

    static std::string message(double average, std::optional<double> peak);
};

}  // namespace kestrava
