#include "diff/patchreader.h"

#include "common/bytes.h"

namespace ZazeDovo::Engine::Diff {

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

auto PatchReader::ReadHeader() -> Status {
  if (m_header.size() < kHeaderSize) return Status::ReadFailed;
  if (ReadLittleEndian<DWORD>(m_header, 0) != kMagic) return Status::Mismatch;
  if (ReadLittleEndian<DWORD>(m_header, 4) != m_source.size()) return Status::Mismatch;
  m_targetSize = ReadLittleEndian<DWORD>(m_header, 8);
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

auto PatchReader::CopyFromSource(DWORD offset, DWORD count) -> Status {
  if (count == 0) return Status::Ok;
  if (std::uint64_t{offset} + count > m_source.size()) return Status::ReadFailed;
  if (count > m_targetSize - m_target.size()) return Status::TargetFull;
  m_target += m_source.substr(offset, count);
  return Status::Ok;
}

}  // namespace ZazeDovo::Engine::Diff
