#pragma once

#include <memory>

class WindowServices;

// A window's hold on the services the composition root handed it. Until it is
// handed any, the window uses the application object's own.
class HandedServices
{
public:
    virtual ~HandedServices() = default;

    // Called by the composition root; a window that holds panels hands them on.
    virtual void setServices(std::shared_ptr<WindowServices> services);

protected:
    WindowServices &services() const;
    // Whether there are services to use: handed ones, or an application object's.
    bool hasServices() const;
    const std::shared_ptr<WindowServices> &handedServices() const { return m_services; }

private:
    std::shared_ptr<WindowServices> m_services;
};
