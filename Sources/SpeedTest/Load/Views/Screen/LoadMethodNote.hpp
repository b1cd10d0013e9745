#pragma once
#include "DesignSystem/TextLabel.hpp"

namespace kestrava {

// The footnote of the load-test screen: how the test measures and where it
// may be used.
class LoadMethodNote : public TextLabel {
    Q_OBJECT
public:
    explicit LoadMethodNote(QWidget* parent = nullptr);
};

}  // namespace kestrava
