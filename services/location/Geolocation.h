#pragma once
// A position as the services send it.

#include <optional>

namespace plexa {

class Geolocation {
public:
    Geolocation(double longitude, double latitude) : longitude(longitude), latitude(latitude) {}

    double longitude;                        // degrees
    double latitude;                         // degrees
    std::optional<double> altitude;          // metres
    std::optional<double> horizontalAccuracy; // metres, as the platform reports it
    std::optional<double> verticalAccuracy;   // metres, as the platform reports it
};

} // namespace plexa
