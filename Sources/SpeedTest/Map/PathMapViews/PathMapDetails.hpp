#pragma once
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "SpeedTest/Map/PathMap/PathMap.hpp"

class QLabel;

namespace kestrava {

// Node by node and link by link, what the map knows, as selectable text.
class PathMapDetails : public QWidget {
    Q_OBJECT
public:
    explicit PathMapDetails(const PathMap& map, QWidget* parent = nullptr);

    static constexpr const char* inferredNote = "Deduzido, não visto diretamente.";
    // Every text shown, in order (titles, labels, values, notes).
    QStringList texts() const;

private:
    void block(std::string_view symbol, const QString& title, const std::vector<PathMap::Detail>& details,
               const std::optional<std::string>& note, int indent);
    std::vector<QLabel*> labels_;
};

}  // namespace kestrava
