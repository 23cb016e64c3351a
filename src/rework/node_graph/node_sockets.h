#pragma once
// The input and output sockets of each node kind, with their types.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "model/node_kind.h"

namespace velto::node_graph {

using model::SocketType;

struct Socket {
  std::string_view name;  // static storage
  SocketType type = SocketType::Float;
};

// An ordered list of at most five sockets (no kind has more), held without allocation.
class SocketList {
 public:
  SocketList() = default;
  SocketList(std::initializer_list<Socket> sockets) {
    for (const Socket& socket : sockets) push_back(socket);
  }
  void push_back(Socket socket) {
    if (size_ < items_.size()) items_[size_++] = socket;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Socket& operator[](std::size_t index) const { return items_[index]; }
  const Socket* begin() const { return items_.data(); }
  const Socket* end() const { return items_.data() + size_; }
  // The first socket named `name`, or nullptr.
  const Socket* find(std::string_view name) const {
    for (const Socket& socket : *this) {
      if (socket.name == name) return &socket;
    }
    return nullptr;
  }

 private:
  std::array<Socket, 5> items_{};
  std::size_t size_ = 0;
};

struct NodeSockets {
  SocketList inputs;
  SocketList outputs;
};

// The sockets of `kind`, in order. Vector widths follow the kind's `dim`; an inputParameter's one
// output has the node's valueType. No input socket is of type Texture2D. Never fails; pure.
NodeSockets node_sockets(const model::NodeKind& kind);

// The sockets of a math and of a vector-math node; the number of inputs depends on the operation
// alone, never on the width.
NodeSockets math_sockets(model::MathOp op);
NodeSockets vector_math_sockets(model::VectorMathOp op, model::VectorDim dim);

// "Float", "Vec2", "Vec3", "Vec4", "Color", "Texture2D": the names messages show.
std::string_view socket_type_name(SocketType type);

// Whether an output of type `from` may feed an input of type `to`: equal types, or Vec4 with Color
// either way. Float never widens to a vector.
bool types_compatible(SocketType from, SocketType to);

// The socket type of a vector of `dim` components, and its number of components (2, 3, 4).
SocketType vector_type(model::VectorDim dim);
std::size_t vector_width(model::VectorDim dim);

}  // namespace velto::node_graph
