# bash completion for tombolix

# The first word of each line of a section of the tool's help ("Commands", "Findings").
_tombolix_help_words() {
    "$1" ${2:+"$2"} --help 2>/dev/null |
        sed -n "/^$3:/,/^\$/{s/^    \([a-z][a-z-]*\).*/\1/p}"
}

_tombolix() {
    local tool=${COMP_WORDS[0]} current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]} command=${COMP_WORDS[1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$(_tombolix_help_words "$tool" "" Commands) --help --version" \
            -- "$current"))
        return
    fi
    # bash cuts "--format=js" into "--format", "=" and "js"; a value may also follow a space.
    local option="" value=""
    if [ "$current" = "=" ]; then
        option=$previous
    elif [ "$previous" = "=" ]; then
        option=${COMP_WORDS[COMP_CWORD-2]} value=$current
    else
        option=$previous value=$current
    fi
    case "$command:$option" in
        check:--format)
            COMPREPLY=($(compgen -W "text json" -- "$value")); return ;;
        check:--fail-on)
            COMPREPLY=($(compgen -W "error warning note" -- "$value")); return ;;
        check:--color)
            COMPREPLY=($(compgen -W "auto always never" -- "$value")); return ;;
        check:--ignore)
            # A list of kinds: complete the last one.
            local done=""
            [[ $value == *,* ]] && done=${value%,*},
            compopt -o nospace
            COMPREPLY=($(compgen -P "$done" -S , \
                -W "$(_tombolix_help_words "$tool" check Findings)" -- "${value##*,}"))
            return ;;
        try:--target | try:--times | try:--seed)
            return ;;
    esac
    if [[ $current == -* ]]; then
        local options
        case "$command" in
            check) options="--format= --fail-on= --ignore= --color= --quiet --help --" ;;
            try) options="--target --times --seed --codes --help --" ;;
            *) options="--help" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$current"))
        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi
    [ "$command" = lsp ] && return
    if [ "$command" = try ]; then
        # The operands so far, without the options and their values.
        local i word operands=()
        for ((i = 2; i < COMP_CWORD; i++)); do
            word=${COMP_WORDS[i]}
            case "$word" in
                --target | --times | --seed)
                    if [ "${COMP_WORDS[i+1]}" = "=" ]; then ((i += 2)); else ((i++)); fi ;;
                -?*) ;;
                *) operands+=("$word") ;;
            esac
        done
        if [ "${#operands[@]}" -eq 1 ]; then
            local file=${operands[0]}
            COMPREPLY=($(compgen -W "$("$tool" try --codes "${file/#\~/$HOME}" 2>/dev/null)" \
                -- "$current"))
            return
        fi
        [ "${#operands[@]}" -ge 2 ] && return
    fi
    compopt -o filenames
    COMPREPLY=($(compgen -f -- "$current"))
}
complete -F _tombolix tombolix
