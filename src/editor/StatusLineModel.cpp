#include "editor/StatusLineModel.h"

void StatusLineModel::hold (uint32_t now) noexcept
{
    holdUntilMs = now + holdMs;
    holding = true;
}

bool StatusLineModel::isHolding (uint32_t now) const noexcept
{
    return holding && (int32_t) (holdUntilMs - now) > 0;
}

bool StatusLineModel::isAssistantNoticeDue (uint32_t lastChangeMs, uint32_t now) noexcept
{
    return lastChangeMs != 0 && (uint32_t) (now - lastChangeMs) < assistantNoticeMs;
}

StatusLineModel::Line StatusLineModel::decide (const Inputs& in, uint32_t now) const
{
    if (isHolding (now))
        return { Kind::held, {} };

    if (isAssistantNoticeDue (in.lastAssistantChangeMs, now))
        return { Kind::assistant, "Status: Updated by Ostrel MCP" };

    if (! in.overlayVisible)
    {
        if (in.hoverHint.isNotEmpty())  return { Kind::hover, in.hoverHint };
        if (in.stripTip.isNotEmpty())   return { Kind::stripTip, in.stripTip };
        if (in.rowTip.isNotEmpty())     return { Kind::rowTip, in.rowTip };
    }

    if (in.projectEdited)
        return { Kind::projectEdited, "Status: Project edited - Write or Revert" };

    return { Kind::empty, {} };
}
