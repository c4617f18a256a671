/*
 * Computes an object's world position, rotation, scale and matrix from the local values along its
 * parent chain, and edits that chain. The world getters fill a cache on first read, one bit of
 * m_cached per value; the world setters convert to local values through the parent, then call
 * Forget. SetParent relinks the object and can restore its world pose afterwards.
 */
#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/internal/ObjectStore.h"

namespace Platform {

// A child's world values derive from this transform's, so dropping these must reach the children
// too.
void Transform::ForgetTree() {
    m_treeCached = false;
    m_cached = 0;
    for (GameObject* child : m_owner->m_children) child->m_transform.Forget();
}

// Marks this transform and its ancestors as having cached values at or below them. The climb stops
// at the first mark, relying on a marked transform having marked ancestors.
void Transform::Hold() const {
    for (const Transform* t = this; t && !t->m_treeCached; t = t->m_owner->m_parent ? &t->m_owner->m_parent->m_transform : nullptr)
        t->m_treeCached = true;
}

Vec3 Transform::Position() const {
    if (!(m_cached & kPosition)) {
        m_worldPosition =
            m_owner->m_parent ? m_owner->m_parent->m_transform.TransformPoint(m_localPosition) : m_localPosition;
        Hold();
        m_cached |= kPosition;
    }
    return m_worldPosition;
}

void Transform::Position(const Vec3& p) {
    m_localPosition = m_owner->m_parent ? m_owner->m_parent->m_transform.InverseTransformPoint(p) : p;
    Forget();
}

Quat Transform::Rotation() const {
    if (!(m_cached & kRotation)) {
        m_worldRotation = m_owner->m_parent ? glm::normalize(m_owner->m_parent->m_transform.Rotation() * m_localRotation)
                                            : m_localRotation;
        Hold();
        m_cached |= kRotation;
    }
    return m_worldRotation;
}

void Transform::Rotation(const Quat& q) {
    // World is parent * local, so local is inverse(parent) * world.
    m_localRotation = m_owner->m_parent
                          ? glm::normalize(glm::inverse(m_owner->m_parent->m_transform.Rotation()) * q)
                          : glm::normalize(q);
    Forget();
}

// Multiplies axis by axis and ignores rotations, so under a rotated parent with uneven scale it is
// only approximate; LocalToWorldMatrix keeps the skew.
Vec3 Transform::LossyScale() const {
    if (!(m_cached & kScale)) {
        m_worldScale = m_owner->m_parent ? m_owner->m_parent->m_transform.LossyScale() * m_localScale : m_localScale;
        Hold();
        m_cached |= kScale;
    }
    return m_worldScale;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    const Vec3 p = m_localRotation * (m_localScale * local) + m_localPosition;
    return m_owner->m_parent ? m_owner->m_parent->m_transform.TransformPoint(p) : p;
}

// Undoes TransformPoint from the outermost parent inward. With position 1 and scale 2 on x, local
// 3 maps to 7 and comes back as (7 - 1) / 2 = 3.
Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    const Vec3 inParent = m_owner->m_parent ? m_owner->m_parent->m_transform.InverseTransformPoint(world) : world;
    const Vec3 unrotated = glm::inverse(m_localRotation) * (inParent - m_localPosition);
    // A flattened axis has no inverse; 0 keeps infinities and NaN out of the result.
    auto safe = [](float s) { return std::abs(s) < 1e-12f ? 0.f : 1.f / s; };
    return unrotated * Vec3(safe(m_localScale.x), safe(m_localScale.y), safe(m_localScale.z));
}

glm::mat4 Transform::LocalToWorldMatrix() const {
    if (!(m_cached & kMatrix)) {
        const glm::mat4 m = glm::translate(glm::mat4(1.f), m_localPosition) * glm::mat4_cast(m_localRotation) *
                            glm::scale(glm::mat4(1.f), m_localScale);
        m_worldMatrix = m_owner->m_parent ? m_owner->m_parent->m_transform.LocalToWorldMatrix() * m : m;
        Hold();
        m_cached |= kMatrix;
    }
    return m_worldMatrix;
}

// In Self space delta turns with the object but is not scaled by it.
void Transform::Translate(const Vec3& delta, Space space) {
    if (space == Space::Self)
        Position(Position() + Rotation() * delta);
    else
        Position(Position() + delta);
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& up) {
    const Vec3 dir = worldPoint - Position();
    // Without a direction the current rotation stays; LookRotation would answer the identity.
    if (glm::length(dir) < 1e-6f) return;
    Rotation(Math::LookRotation(dir, up));
}

void Transform::Rotate(const Vec3& euler, Space space) {
    const Quat q = Math::FromEuler(euler);
    if (space == Space::Self)
        LocalRotation(m_localRotation * q);
    else
        Rotation(q * Rotation());
}

Transform* Transform::Parent() const { return m_owner->m_parent ? &m_owner->m_parent->m_transform : nullptr; }

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject& me = *m_owner;
    GameObject* newParent = parent ? parent->m_owner : nullptr;
    if (newParent == me.m_parent) return;
    // Starts at newParent itself, so an object is refused as its own parent as well as under a
    // descendant.
    for (GameObject* p = newParent; p; p = p->m_parent)
        if (p == &me) return;  // would make a cycle
    // Read before relinking, while the old parent chain still defines them.
    const Vec3 wp = Position();
    const Quat wr = Rotation();
    const Vec3 ws = LossyScale();
    ObjectStore& store = Engine::Current().Store();
    HierarchyChanged();
    if (me.m_parent) {
        auto& sib = me.m_parent->m_children;
        sib.erase(std::remove(sib.begin(), sib.end(), &me), sib.end());
    } else {
        store.RemoveRoot(me);
    }
    me.m_parent = newParent;
    Forget();
    if (newParent) {
        newParent->m_children.push_back(&me);
        // An object joins its parent's scene (survivor, template or scene slot).
        std::vector<GameObject*> stack{&me};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            o->m_scene = newParent->m_scene;
            for (auto* c : o->m_children) stack.push_back(c);
        }
    } else {
        store.AddRoot(me);
    }
    if (worldPositionStays) {
        Position(wp);
        Rotation(wr);
        const Vec3 ps = newParent ? newParent->m_transform.LossyScale() : Vec3(1.f);
        // World scale 6 under a parent scale of 2 gives local 3; where the parent's scale is zero,
        // the world value becomes the local one.
        auto div = [](float a, float b) { return std::abs(b) < 1e-12f ? a : a / b; };
        LocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    }
    store.OnParentChanged(me);
}

namespace {
// Raised when a parent or sibling order changes. Compare stamps for equality only, since the
// counter wraps around.
uint32_t g_hierarchyStamp = 0;
}  // namespace
uint32_t HierarchyStamp() { return g_hierarchyStamp; }
void HierarchyChanged() { ++g_hierarchyStamp; }

int Transform::ChildCount() const { return static_cast<int>(m_owner->m_children.size()); }

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return &m_owner->m_children[index]->m_transform;
}

int Transform::GetSiblingIndex() const {
    if (!m_owner->m_parent) return 0;
    auto& sib = m_owner->m_parent->m_children;
    return static_cast<int>(std::find(sib.begin(), sib.end(), m_owner) - sib.begin());
}

void Transform::SetAsLastSibling() {
    if (!m_owner->m_parent) return;
    auto& sib = m_owner->m_parent->m_children;
    auto it = std::find(sib.begin(), sib.end(), m_owner);
    // Moves this child to the end and keeps the order of the others: B in A, B, C, D gives A, C,
    // D, B.
    if (it != sib.end()) std::rotate(it, it + 1, sib.end());
    HierarchyChanged();
}

// Follows a path such as Body/Arm one child name at a time; an empty path answers this transform.
// The first child with a matching name is taken without going back, so a later namesake that holds
// the rest of the path is not tried.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty() && t) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (GameObject* c : t->m_owner->m_children)
            if (c->m_name == part) {
                next = &c->m_transform;
                break;
            }
        t = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

GameObject* Transform::ParentObject() const {
    Transform* p = Parent();
    return p ? &p->gameObject() : nullptr;
}

}  // namespace Platform
