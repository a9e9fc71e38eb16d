#include "diff/patchreader.h"

#include <algorithm>

#include "common/bytes.h"

namespace ZazeDovo::Engine::Diff {
namespace {

constexpr DWORD kCopyChunkSize = 1024;

}  // namespace

PatchReader::PatchReader(std::string_view source, std::string_view diff)
    : m_source(source),
      m_header(diff.substr(0, kHeaderSize)),
      m_bits(diff.substr(m_header.size())) {}

// A target that ends short of its stated size is no failure: the caller's checksum judges it.
auto PatchReader::Run() -> Status {
  Status status = ReadHeader();
  while (status == Status::Ok) {
    const auto command = NextCommand();
    if (!command) return Status::ReadFailed;
    if (command->type == CommandType::End) break;
    status = Execute(*command);
    m_reference = MoveReference(m_reference, *command);
  }
  return status;
}

// Field by field, so that a cut header is judged on the fields that it has.
auto PatchReader::ReadHeader() -> Status {
  const auto field = [this](std::size_t offset) -> std::optional<DWORD> {
    if (m_header.size() < offset + sizeof(DWORD)) return std::nullopt;
    return ReadLittleEndian<DWORD>(m_header, offset);
  };
  const auto magic = field(0);
  if (!magic) return Status::ReadFailed;
  if (*magic != kMagic) return Status::Mismatch;
  const auto sourceSize = field(4);
  if (!sourceSize) return Status::ReadFailed;
  if (*sourceSize != m_source.size()) return Status::Mismatch;
  const auto targetSize = field(8);
  if (!targetSize) return Status::ReadFailed;
  m_targetSize = *targetSize;
  return m_targetSize > kMaxTargetSize ? Status::TargetTooLarge : Status::Ok;
}

const CommandForm* PatchReader::ReadPrefix() {
  DWORD prefix = 0;
  for (int bits = 1; const auto bit = m_bits.ReadBits(1); ++bits) {
    prefix = prefix << 1 | *bit;
    for (const CommandForm& form : kCommandForms) {
      if (form.prefixBits == bits && form.prefix == prefix) return &form;
    }
  }
  return nullptr;
}

std::optional<Command> PatchReader::NextCommand() {
  const CommandForm* form = ReadPrefix();
  if (!form) return std::nullopt;
  const auto length = m_bits.ReadBits(form->lengthBits);
  const auto operand = m_bits.ReadBits(form->operandBits);
  if (!length || !operand) return std::nullopt;
  return Command{form->type, *length + 1,
                 GetOrigin(form->type, m_reference) + form->bias + *operand};
}

auto PatchReader::Execute(const Command& command) -> Status {
  switch (command.type) {
    case CommandType::Add:
      return AddLiterals(command.length);
    case CommandType::Base:
      m_base = command.position;
      return Status::Ok;
    default:
      return CopyFromSource(m_base + command.position, command.length);
  }
}

auto PatchReader::AddLiterals(DWORD count) -> Status {
  for (; count > 0; --count) {
    const auto byte = m_bits.ReadBits(8);
    if (!byte) return Status::ReadFailed;
    if (m_target.size() == m_targetSize) return Status::TargetFull;
    m_target += static_cast<char>(*byte);
  }
  return Status::Ok;
}

// Chunk by chunk, each bounded by the source and then by the target, as appliers that stream do:
// which bound a long copy breaks first decides the status.
auto PatchReader::CopyFromSource(DWORD offset, DWORD count) -> Status {
  for (DWORD copied = 0; copied < count;) {
    const DWORD chunk = std::min(kCopyChunkSize, count - copied);
    const std::uint64_t start = std::uint64_t{offset} + copied;
    if (start + chunk > m_source.size()) return Status::ReadFailed;
    if (chunk > m_targetSize - m_target.size()) return Status::TargetFull;
    m_target += m_source.substr(start, chunk);
    copied += chunk;
  }
  return Status::Ok;
}

}  // namespace ZazeDovo::Engine::Diff
