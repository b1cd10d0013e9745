#pragma once
#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Views/Speed/Logic/BufferbloatContent.hpp"

namespace kestrava {

class TextLabel;

// How much the latency rose under load, on the A+ to F scale: the letter, the
// increase and its meaning, the means it came from, the strip of all grades
// and the scale's source.
class BufferbloatCard : public Card {
public:
    explicit BufferbloatCard(const SpeedTestResult& result, QWidget* parent = nullptr);

    const BufferbloatContent& content() const { return content_; }
    TextLabel* letter() const { return letter_; }
    QWidget* strip() const { return strip_; }

private:
    class Strip;
    BufferbloatContent content_;
    TextLabel* letter_ = nullptr;
    QWidget* strip_ = nullptr;
};

}  // namespace kestrava
