#pragma once

namespace kestrava {

// The system's registration of the application as something that opens at
// login, as LoginItem drives it. AutostartEntry is the desktop's; tests
// give their own.
class LoginItemService {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // Both throw an exception whose what() describes the failure in Portuguese.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // Shows the desktop's list of programs opened at login.
    virtual void openSettings() = 0;
};

}  // namespace kestrava
