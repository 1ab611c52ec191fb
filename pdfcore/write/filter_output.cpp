/*
 * Implements the bounded, growable buffer that decoders write into. m_bytes.size() is the room
 * allocated and m_used is the count produced. The constructor limits the first allocation to the
 * limit. Reserve and GrowFree enlarge m_bytes by doubling, with at least 256 bytes, but never past
 * the limit. Decoders either Append copies or write straight into Data() + Size() and then Commit.
 * A failure to grow is always reported as LimitReached.
 */
#include "write/filter_output.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace pdfcore {

namespace {

constexpr std::size_t kMinimumGrowth = 256;

} // namespace

TPDFOutputBuffer::TPDFOutputBuffer(TPDFDecodeContext* context, std::size_t initialSize)
    : m_context(context), m_limit(context ? context->MaxOutput : kDefaultMaxDecodedBytes) {
    if (!GrowTo(std::min(initialSize, m_limit))) {
        MarkLimitReached();
    }
}

bool TPDFOutputBuffer::GrowTo(std::size_t size) {
    try {
        m_bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

void TPDFOutputBuffer::MarkLimitReached() {
    if (m_context) {
        m_context->LimitReached = true;
    }
}

bool TPDFOutputBuffer::Reserve(std::size_t count) {
    if (count <= Free()) {
        return true;
    }
    // The check is written as limit minus used, so a huge count cannot wrap the sum.
    if (count > m_limit - m_used) {
        MarkLimitReached();
        return false;
    }
    const std::size_t doubled = std::max(m_bytes.size() * 2, kMinimumGrowth);
    // For example, with 300 bytes used of 512 and a count of 1000, doubled is 1024 and size is
    // max(1300, 1024) = 1300, below a large limit.
    const std::size_t size = std::max(m_used + count, std::min(doubled, m_limit));
    if (!GrowTo(size)) {
        MarkLimitReached();
        return false;
    }
    return true;
}

std::size_t TPDFOutputBuffer::GrowFree() {
    if (Free() > 0) {
        return Free();
    }
    if (m_bytes.size() >= m_limit) {
        return 0;
    }
    const std::size_t doubled = std::max(m_bytes.size() * 2, kMinimumGrowth);
    if (!GrowTo(std::min(doubled, m_limit))) {
        MarkLimitReached();
        return 0;
    }
    return Free();
}

bool TPDFOutputBuffer::Append(const char* bytes, std::size_t count) {
    if (!Reserve(count)) {
        return false;
    }
    if (count > 0) {
        std::memcpy(m_bytes.data() + m_used, bytes, count);
        m_used += count;
    }
    return true;
}

std::string TPDFOutputBuffer::Take() {
    m_bytes.resize(m_used);
    // Geometric growth may leave up to half the buffer unused; give it back when it is large.
    if (m_bytes.capacity() / 2 > m_used && m_bytes.capacity() > 4096) {
        m_bytes.shrink_to_fit();
    }
    m_used = 0;
    return std::move(m_bytes);
}

} // namespace pdfcore
