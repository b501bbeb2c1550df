#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/result.h"

namespace kvaro {

using ResourceId = std::uint32_t;

/// The objects that the page holds by number, until it calls "plugin:resources|close". Any thread may use it.
class ResourceTable {
public:
    template <class T>
    ResourceId add(std::shared_ptr<T> object) {
        return insert(std::move(object));
    }

    /// Fails unless the object was added as exactly a T.
    template <class T>
    Result<std::shared_ptr<T>> get(ResourceId id) const {
        const std::any entry = TRY(find(id));
        if (const auto* object = std::any_cast<std::shared_ptr<T>>(&entry))
            return *object;
        return fail("Resource {} is of another kind", id);
    }

    /// The object ends on the calling thread, unless someone still shares it.
    Result<void> close(ResourceId id);

private:
    ResourceId insert(std::any object);
    Result<std::any> find(ResourceId id) const;

    mutable std::mutex mutex_;
    std::map<ResourceId, std::any> objects_;
    ResourceId last_id_ = 0;
};

}  // namespace kvaro
