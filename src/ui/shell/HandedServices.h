#pragma once

#include <memory>

class WindowServices;

// A window's hold on the services it was made with: the composition root makes
// every window with its services, and a window hands them on to the panels and
// windows it makes. A window made with none (outside the composition root)
// uses the application object's own.
class HandedServices
{
public:
    virtual ~HandedServices() = default;

protected:
    explicit HandedServices(std::shared_ptr<WindowServices> services);

    WindowServices &services() const;
    // Whether there are services to use: handed ones, or an application object's.
    bool hasServices() const;
    // The services the window was made with; none when it uses the application
    // object's own.
    const std::shared_ptr<WindowServices> &handedServices() const { return m_services; }

private:
    const std::shared_ptr<WindowServices> m_services;
};
