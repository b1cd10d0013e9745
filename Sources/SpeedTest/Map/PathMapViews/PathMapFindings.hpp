#pragma once
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

namespace kestrava {

// The findings of a map, the first one (the likely bottleneck) stressed.
class PathMapFindings : public QWidget {
    Q_OBJECT
public:
    explicit PathMapFindings(const std::vector<std::string>& findings, QWidget* parent = nullptr);
    const std::vector<QLabel*>& texts() const { return texts_; }

private:
    std::vector<QLabel*> texts_;
};

}  // namespace kestrava
